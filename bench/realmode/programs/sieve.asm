; CPU-bound: the sieve of Eratosthenes over 60000 numbers, 300 times, in a data
; segment of its own. Prints the number of primes below 60000 (6057).
org 100h
  mov ax, cs
  add ax, 1000h
  mov es, ax
  mov bp, 300
again:
  xor di, di
  mov cx, 60000 / 2
  mov ax, 0101h
  rep stosw
  xor dx, dx
  mov bx, 2
outer:
  cmp byte [es:bx], 0
  je next
  inc dx
  mov si, bx
  add si, bx
  jc next
mark:
  cmp si, 60000
  jae next
  mov byte [es:si], 0
  add si, bx
  jnc mark
next:
  inc bx
  cmp bx, 60000
  jb outer
  dec bp
  jnz again
  mov ax, dx
  call print_number
  mov ax, 4C00h
  int 21h

print_number:          ; AX in decimal, then CR LF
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
  ret
crlf db 13, 10, '$'
