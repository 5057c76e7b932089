; File-heavy: copies SOURCE.BIN to TARGET.BIN in 60 KB pieces through INT 21h, and
; prints the number of 60 KB pieces copied.
org 100h
  mov ax, 3D00h
  mov dx, source
  int 21h
  jc failed
  mov [in_handle], ax
  mov ah, 3Ch
  xor cx, cx
  mov dx, target
  int 21h
  jc failed
  mov [out_handle], ax
  mov ax, cs
  add ax, 1000h
  mov ds, ax
piece:
  mov ah, 3Fh
  mov bx, [cs:in_handle]
  mov cx, 0F000h
  xor dx, dx
  int 21h
  jc failed
  test ax, ax
  jz done
  mov cx, ax
  mov ah, 40h
  mov bx, [cs:out_handle]
  int 21h
  jc failed
  inc word [cs:pieces]
  jmp piece
done:
  push cs
  pop ds
  mov ah, 3Eh
  mov bx, [out_handle]
  int 21h
  mov ah, 3Eh
  mov bx, [in_handle]
  int 21h
  mov ax, [pieces]
  xor cx, cx
  mov bx, 10
.divide:
  xor dx, dx
  div bx
  push dx
  inc cx
  test ax, ax
  jnz .divide
.digit:
  pop dx
  add dl, '0'
  mov ah, 2
  int 21h
  loop .digit
  mov ah, 9
  mov dx, crlf
  int 21h
  mov ax, 4C00h
  int 21h
failed:
  push cs
  pop ds
  mov ah, 9
  mov dx, failure
  int 21h
  mov ax, 4C01h
  int 21h
source db "SOURCE.BIN", 0
target db "TARGET.BIN", 0
failure db "copy failed", 13, 10, '$'
crlf db 13, 10, '$'
in_handle dw 0
out_handle dw 0
pieces dw 0
