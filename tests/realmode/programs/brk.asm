; Ctrl-C and Ctrl-Break, by the letter in its tail:
;   D  reads a key with INT 21h/08h; Ctrl-C there ends it (DOS's own INT 23h)
;   H  the same with an INT 23h handler of its own that IRETs: the read runs again
;      and gets the next key ("x"); ends 0 when the handler ran
;   R  an INT 23h handler that ends it (RETF with CF set)
;   B  asks DOS for the input status in a loop until Ctrl-Break ends it
;   S  computes for ever without calling DOS: only Ctrl-Break (twice) ends it
;   I  the same with interrupts off (CLI): the PC's time slices still end
;   P  prints for ever: a Ctrl-C typed ends it
;   W  polls DOS's input status until a "q" comes
;   K  waits for a key with INT 16h/00h: Ctrl-Break gives the break word 0000h, and
;      DOS ends it at its next call
;   J  an INT 1Bh and an INT 23h handler of its own that IRET, then INT 21h/08h:
;      Ctrl-Break during the wait runs the first, then the second, then the read goes
;      on and gets the next key ("x"); ends 0 when both ran
org 100h
  mov al, [82h]
  and al, 0DFh
  cmp al, 'B'
  je breaking
  cmp al, 'S'
  je spin
  cmp al, 'I'
  je spin_without_interrupts
  cmp al, 'P'
  je printing
  cmp al, 'W'
  je wait_q
  cmp al, 'D'
  je read
  cmp al, 'K'
  je bios_wait
  cmp al, 'J'
  je break_hook
  mov dx, iret_handler
  cmp al, 'H'
  je hook
  mov dx, retf_handler
hook:
  mov ax, 2523h
  int 21h
read:
  mov ah, 08h
  int 21h
  cmp al, 'x'
  jne wrong_key
  cmp byte [handled], 1
  jne wrong_key
  mov ax, 4C00h
  int 21h
wrong_key:
  mov ax, 4C01h
  int 21h
bios_wait:
  mov ah, 0
  int 16h
  test ax, ax
  jnz wrong_key
  mov ax, 4C00h
  int 21h
break_hook:
  mov dx, break_handler
  mov ax, 251Bh
  int 21h
  mov dx, iret_handler
  mov ax, 2523h
  int 21h
  mov ah, 08h
  int 21h
  cmp al, 'x'
  jne wrong_key
  cmp byte [handled], 1
  jne wrong_key
  cmp byte [broke], 1
  jne wrong_key
  mov ax, 4C00h
  int 21h
breaking:
  mov bp, 0FFFFh
status:
  mov ah, 0Bh
  int 21h
  mov ah, 0
  int 1Ah                ; time passes: the loop lasts some seconds at most
  dec bp
  jnz status
  mov ax, 4C02h
  int 21h
spin:
  jmp spin
spin_without_interrupts:
  cli
  jmp $
printing:
  mov ah, 9
  mov dx, line
  int 21h
  jmp printing
line db "line", 13, 10, "$"
wait_q:
  mov ah, 0Bh
  int 21h
  test al, al
  jz wait_q
  mov ah, 08h
  int 21h
  cmp al, 'q'
  jne wait_q
  mov ax, 4C00h
  int 21h
iret_handler:
  mov byte [cs:handled], 1
  iret
break_handler:
  mov byte [cs:broke], 1
  iret
retf_handler:
  stc
  retf
handled db 0
broke db 0
