; The memory functions of INT 21h (48h, 49h, 4Ah), the arena as the list of lists
; shows it, and the BIOS's memory size.
%include "check.inc"
org 100h
  ; A .COM owns all memory: give back what lies beyond 64 KB.
  mov ah, 4Ah
  mov bx, 1000h
  int 21h
  check_cf_clear 1
  ; Too much: error 8 and the largest block there is.
  mov ah, 48h
  mov bx, 0FFFFh
  int 21h
  check_cf_set 2
  check ax, 8, 2
  cmp bx, 8000h
  ja largest_ok
  mov al, 2
  jmp check_failed
largest_ok:
  mov [largest], bx
  ; A block of 4 KB, written, grown, shrunk and freed.
  mov ah, 48h
  mov bx, 100h
  int 21h
  check_cf_clear 3
  mov [block], ax
  mov es, ax
  xor di, di
  mov cx, 800h
  mov ax, 0A55Ah
  rep stosw
  mov ah, 4Ah
  mov bx, 200h
  int 21h
  check_cf_clear 4
  mov ah, 4Ah
  mov bx, 0FFFFh
  int 21h
  check_cf_set 5
  check ax, 8, 5
  mov ah, 4Ah
  mov bx, 80h
  int 21h
  check_cf_clear 6
  check word [es:0FEh], 0A55Ah, 6
  mov ah, 49h
  int 21h
  check_cf_clear 7
  ; Everything back: the largest block is as large as before.
  mov ah, 48h
  mov bx, 0FFFFh
  int 21h
  check bx, [largest], 8
  ; A block that is none.
  mov ax, cs
  add ax, 123h
  mov es, ax
  mov ah, 49h
  int 21h
  check_cf_set 9
  check ax, 9, 9
  ; The arena: from the first MCB to the top of 640 KB, 'M' blocks then one 'Z'.
  mov ah, 52h
  int 21h
  mov ax, [es:bx - 2]
walk:
  mov es, ax
  mov dl, [es:0]
  add ax, [es:3]
  inc ax
  cmp dl, 'M'
  je walk
  check dl, 'Z', 10
  check ax, 0A000h, 10
  ; The BIOS's count of conventional memory.
  int 12h
  check ax, 640, 11
  pass
check_routines
largest dw 0
block dw 0
