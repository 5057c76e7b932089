; INT 1Ch and INT 08h handlers of the program get the timer's ticks, 18.2 a second,
; while the program computes without calling DOS.
%include "check.inc"
org 100h
  mov ax, 351Ch
  int 21h
  mov [old1c], bx
  mov [old1c + 2], es
  mov ax, 3508h
  int 21h
  mov [old08], bx
  mov [old08 + 2], es
  mov ax, 251Ch
  mov dx, tick1c
  int 21h
  mov ax, 2508h
  mov dx, tick08
  int 21h
  ; Wait 18 ticks of the BIOS's clock (a second), computing.
  mov ax, 40h
  mov es, ax
  mov bx, [es:6Ch]
wait_ticks:
  mov ax, [es:6Ch]
  sub ax, bx
  cmp ax, 18
  jb wait_ticks
  cli
  mov ax, [count1c]
  mov dx, [count08]
  sti
  ; Both handlers ran about as often as the clock ticked.
  cmp ax, 12
  jae enough1c
  mov al, 1
  jmp check_failed
enough1c:
  cmp ax, 26
  jbe few1c
  mov al, 2
  jmp check_failed
few1c:
  cmp dx, 12
  jae enough08
  mov al, 3
  jmp check_failed
enough08:
  push ds
  lds dx, [old1c]
  mov ax, 251Ch
  int 21h
  pop ds
  push ds
  lds dx, [old08]
  mov ax, 2508h
  int 21h
  pop ds
  pass
tick1c:
  inc word [cs:count1c]
  iret
tick08:
  inc word [cs:count08]
  jmp far [cs:old08]
check_routines
old1c dd 0
old08 dd 0
count1c dw 0
count08 dw 0
