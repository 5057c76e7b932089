; Code loaded over code: OVL1.BIN and OVL2.BIN in turn into the same block, by
; INT 21h/4Bh 03h and by a plain read; each call runs what was loaded last.
%include "check.inc"
org 100h
  mov sp, stack_top
  mov ah, 4Ah
  mov bx, 1000h
  int 21h
  mov ah, 48h
  mov bx, 100h
  int 21h
  check_cf_clear 1
  mov [block], ax
  mov [entry + 2], ax
  mov word [params], ax
  mov dx, ovl1
  call load
  call far [entry]
  check ax, 1234h, 2
  mov dx, ovl2
  call load
  call far [entry]
  check ax, 5678h, 3
  ; The same through a read of the file into the block.
  mov ax, 3D00h
  mov dx, ovl1
  int 21h
  check_cf_clear 4
  mov bx, ax
  push ds
  mov ds, [block]
  mov ah, 3Fh
  mov cx, 100h
  xor dx, dx
  int 21h
  pop ds
  mov ah, 3Eh
  int 21h
  call far [entry]
  check ax, 1234h, 5
  pass
load:                   ; DX: the overlay's name
  push ds
  pop es
  mov bx, params
  mov ax, 4B03h
  int 21h
  check_cf_clear 6
  ret
ovl1 db "OVL1.BIN", 0
ovl2 db "OVL2.BIN", 0
check_routines
entry dw 0, 0
block dw 0
params dw 0, 0
  times 256 db 0
stack_top:
