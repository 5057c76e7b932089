; Stores beside code: a byte and a word stored into data a few bytes past the loop that
; stores them (in the small page of its code, as a CPU that keeps decoded code watches
; it), read back and summed, 65 million times round. Prints the rotating sum in
; hexadecimal.
org 100h
  mov bp, 1000
  xor dx, dx
pass:
  xor di, di
  mov ax, bp
fill:
  mov [near_data], al
  mov [near_data + 1], di
  add dx, [near_data]
  rol dx, 1
  inc al
  inc di
  jnz fill
  dec bp
  jnz pass
  jmp print
near_data dw 0, 0
print:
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
