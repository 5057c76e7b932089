; Copies its standard input to its standard output in upper case, a byte at a time,
; until the input ends; ends with the number of bytes it read (at most 255).
org 100h
  xor si, si
next:
  mov ah, 3Fh
  mov bx, 0
  mov cx, 1
  mov dx, byte_in
  int 21h
  jc done
  test ax, ax
  jz done
  inc si
  mov al, [byte_in]
  cmp al, 'a'
  jb put
  cmp al, 'z'
  ja put
  sub al, 20h
put:
  mov [byte_in], al
  mov ah, 40h
  mov bx, 1
  mov cx, 1
  mov dx, byte_in
  int 21h
  jmp next
done:
  mov ax, si
  cmp ax, 255
  jbe fits
  mov al, 255
fits:
  mov ah, 4Ch
  int 21h
byte_in db 0
