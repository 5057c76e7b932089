; An unmasked coprocessor exception (1/0 with the zero divide unmasked), by the letter
; in its tail:
;   N  no handler of its own: the program goes on, the 387's status word holding ES and
;      ZE and ST(0) the 0 it was (the division not done)
;   2  an INT 02h handler (where an 8087's error came): it runs once, sees ES, clears it
;   7  an INT 75h handler (IRQ 13, the PC/AT's): the same, ending the interrupt as a
;      PC/AT's handler does (the coprocessor's busy latch, both interrupt controllers)
; Ends 0 when every check held.
cpu 386
org 100h
%include "check.inc"
  mov al, [82h]
  and al, 0DFh
  mov dx, handler
  cmp al, 'N'
  je divide
  mov ax, 2502h
  cmp byte [82h], '2'
  je hook
  mov ax, 2575h
  mov byte [irq], 1
hook:
  int 21h
  mov byte [hooked], 1
divide:
  fninit
  fldcw [unmasked]
  fld1
  fldz
  fdiv st1, st0           ; ST(1) = 1/0: unmasked, so ST(1) stays 1
  fwait
  cmp byte [hooked], 1
  je handled
  fnstsw ax
  and ax, 0084h           ; ES and ZE
  check ax, 0084h, 1
  fstp st0
  fld1
  fcompp                  ; ST(1) is still 1
  fnstsw ax
  and ax, 4500h
  check ax, 4000h, 2
  pass
handled:
  check byte [count], 1, 3
  mov ax, [seen]
  and ax, 0084h
  check ax, 0084h, 4
  fnstsw ax
  and ax, 0080h           ; the handler cleared it
  check ax, 0, 5
  pass

handler:
  push ax
  fnstsw [cs:seen]
  fnclex
  inc byte [cs:count]
  cmp byte [cs:irq], 1
  jne .done
  xor al, al
  out 0F0h, al            ; the coprocessor's busy latch
  mov al, 20h
  out 0A0h, al
  out 20h, al
.done:
  pop ax
  iret

unmasked dw 037Bh         ; every exception masked but the zero divide
hooked db 0
irq db 0
count db 0
seen dw 0
check_routines
