; Prints the DOS version that INT 21h/30h gives (AL major, AH minor) as DOS's VER
; writes it: the major, a dot, the minor in two digits ("5.00").
org 100h
  mov ah, 30h
  xor al, al
  int 21h
  mov [minor], ah
  call print_number
  mov dl, '.'
  mov ah, 2
  int 21h
  mov al, [minor]
  cmp al, 10
  jae two_digits
  push ax
  mov dl, '0'
  mov ah, 2
  int 21h
  pop ax
two_digits:
  call print_number
  mov ah, 9
  mov dx, crlf
  int 21h
  mov ax, 4C00h
  int 21h

; AL in decimal.
print_number:
  xor ah, ah
  mov bl, 10
  div bl
  push ax
  test al, al
  jz .last
  call print_number
.last:
  pop ax
  mov dl, ah
  add dl, '0'
  mov ah, 2
  int 21h
  ret

minor db 0
crlf db 13, 10, "$"
