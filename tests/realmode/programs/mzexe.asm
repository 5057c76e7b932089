; An MZ .EXE with relocations, a data segment and its own stack: checks that DOS
; loaded it where its header says and fixed up its segment references.
%include "check.inc"
%define O(x) ((x) - code_start)
header:
  db "MZ"
  dw (file_end - header) % 512          ; bytes in the last page
  dw ((file_end - header) + 511) / 512  ; pages
  dw 2                                  ; relocations
  dw (code_start - header) / 16         ; header paragraphs
  dw 40h                                ; minimum extra paragraphs
  dw 0FFFFh                             ; maximum
  dw (stack_start - code_start) / 16    ; SS (relative)
  dw 100h                               ; SP
  dw 0                                  ; checksum
  dw O(start)                           ; IP
  dw 0                                  ; CS (relative)
  dw relocs - header                    ; relocation table
  dw 0
relocs:
  dw O(fix1_value), 0
  dw O(fix2_value), 0
  align 16, db 0
code_start:
start:
  ; DS and ES are the PSP: INT 20h at 0.
  check word [ds:0], 20CDh, 1
  mov ax, ds
  mov bx, es
  check ax, bx, 2
  ; CS is the load segment (PSP + 10h).
  mov bx, ds
  add bx, 10h
  mov ax, cs
  check ax, bx, 3
  ; The relocated references hold the load segment and the data segment.
  mov ax, [cs:O(fix1_value)]
  check ax, bx, 4
  mov ax, [cs:O(fix2_value)]
  add bx, (data_start - code_start) / 16
  check ax, bx, 5
  ; The stack is the header's.
  check sp, 100h, 6
  mov ax, ss
  mov bx, cs
  add bx, (stack_start - code_start) / 16
  check ax, bx, 7
  ; The data segment reads as written.
  mov ds, [cs:O(fix2_value)]
  check word [O(magic) - O(data_start)], 1234h, 8
  mov ax, 4C00h
  int 21h
fix1_value dw 0
fix2_value dw (data_start - code_start) / 16
check_failed:  ; ends with the number of the failed check in AL
  push cs
  pop ds
  mov ah, 4Ch
  int 21h
  align 16, db 0
data_start:
magic dw 1234h
  align 16, db 0
stack_start:
  times 100h db 0
file_end:
