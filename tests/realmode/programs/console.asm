; The keyboard functions of INT 21h and INT 16h on the keys "ab", Up, "xyz" Enter,
; "k", and then none.
%include "check.inc"
org 100h
  mov ah, 08h            ; no echo
  int 21h
  check al, 'a', 1
  mov ah, 01h            ; echo
  int 21h
  check al, 'b', 2
  mov ah, 07h            ; an extended key: 0, then its scan code
  int 21h
  check al, 0, 3
  mov ah, 07h
  int 21h
  check al, 48h, 3
  mov ah, 0Ah            ; a line
  mov dx, line
  int 21h
  check byte [line + 1], 3, 4
  check word [line + 2], 'xy', 4
  check byte [line + 4], 'z', 4
  check byte [line + 5], 13, 4
  mov ah, 01h            ; INT 16h sees the next key without taking it
  int 16h

  jnz seen
  mov al, 5
  jmp check_failed
seen:
  check ax, 256Bh, 5
  mov ah, 00h
  int 16h
  check ax, 256Bh, 6
  mov ah, 0Bh            ; nothing more waits
  int 21h
  check al, 0, 7
  mov ah, 06h
  mov dl, 0FFh
  int 21h
  jz none
  mov al, 8
  jmp check_failed
none:
  mov ah, 05h            ; a key put into the buffer comes back
  mov cx, 1C0Dh
  int 16h
  mov ah, 10h
  int 16h
  check ax, 1C0Dh, 9
  pass
check_routines
line db 10, 0
  times 12 db 0
