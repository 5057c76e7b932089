; Store-heavy: a byte stored at every offset of a 64 KB segment, 1000 times (65 million
; stores, each of the pass number plus the offset). Prints a rotating sum of the
; segment's words at the end in hexadecimal.
org 100h
  mov ax, cs
  add ax, 1000h
  mov es, ax
  mov bp, 1000
pass:
  xor di, di
  mov ax, bp
fill:
  mov [es:di], al
  inc al
  inc di
  jnz fill
  dec bp
  jnz pass
  xor si, si           ; the sum of the words
  xor dx, dx
sum:
  add dx, [es:si]
  rol dx, 1
  add si, 2
  jnz sum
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
