; CPU-bound: a rotating checksum over a 64 KB buffer, 2000 times (128 MB read). Prints
; the checksum in hexadecimal.
org 100h
  mov ax, cs
  add ax, 1000h
  mov ds, ax
  xor si, si           ; fill the buffer with a pattern
  xor ax, ax
fill:
  mov [si], ax
  add ax, 3131h
  add si, 2
  jnz fill
  mov bp, 2000
  xor dx, dx
pass:
  xor si, si
  mov cx, 8000h
sum:
  lodsw
  add dx, ax
  rol dx, 1
  xor dx, cx
  loop sum
  dec bp
  jnz pass
  push cs
  pop ds
  mov cx, 4
hex:
  rol dx, 4
  mov al, dl
  and al, 0Fh
  add al, '0'
  cmp al, '9'
  jbe .digit
  add al, 7
.digit:
  push dx
  mov dl, al
  mov ah, 2
  int 21h
  pop dx
  loop hex
  mov ah, 9
  mov dx, crlf
  int 21h
  mov ax, 4C00h
  int 21h
crlf db 13, 10, '$'
