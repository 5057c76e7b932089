; Makes the CPU raise an exception, chosen by the letter in its tail:
;   Y SYSENTER in real mode (a general protection fault)
;   P paging switched on without page tables (a page fault, then a double fault)
;   B BOUND with an index out of its range
; The PC ends it; reaching the end means the program went on after the fault.
org 100h
  mov ah, 9
  mov dx, asking
  int 21h
  mov al, [82h]
  and al, 0DFh
  cmp al, 'Y'
  je sysenter
  cmp al, 'P'
  je paging
  cmp al, 'B'
  je bound_check
  mov ax, 4C02h
  int 21h

sysenter:
  db 0Fh, 34h
  jmp went_on
paging:
  mov eax, cr0
  or eax, 80000001h
  mov cr0, eax
  mov ax, [0]
  jmp went_on
bound_check:
  mov ax, 5
  bound ax, [limits]
went_on:
  mov ah, 9
  mov dx, still_here
  int 21h
  mov ax, 4C01h
  int 21h

limits dw 0, 1
asking db "asking", 13, 10, "$"
still_here db "went on", 13, 10, "$"
