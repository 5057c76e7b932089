; Prints its command tail after "exit code" and ends with the number in it (0-255).
org 100h
  mov si, 81h
  xor bl, bl
next:
  lodsb
  cmp al, ' '
  je next
  sub al, '0'
  jb done
  cmp al, 9
  ja done
  mov cl, al
  mov al, bl
  mov ah, 10
  mul ah
  add al, cl
  mov bl, al
  jmp next
done:
  mov [code], bl
  mov ah, 9
  mov dx, text
  int 21h
  mov cl, [80h]
  xor ch, ch
  mov ah, 40h
  mov dx, 81h
  mov bx, 1
  int 21h
  mov ah, 9
  mov dx, crlf
  int 21h
  mov ah, 4Ch
  mov al, [code]
  int 21h
text db "exit code$"
crlf db 13, 10, "$"
code db 0
