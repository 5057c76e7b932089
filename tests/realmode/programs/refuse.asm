; Asks for one thing this PC does not have, chosen by the letter in its tail:
;   G video mode 13h   E EMS (INT 67h)   X the XMS driver   K INT 13h
;   R INT 25h   W INT 26h   U an undefined opcode   S an unanswered service (21h/32h)
;   T stay resident
; The PC ends it; reaching the end means the request was answered after all.
org 100h
  mov ah, 9
  mov dx, asking
  int 21h
  mov al, [82h]
  and al, 0DFh
  mov si, cases
find:
  cmp byte [si], 0
  je unknown
  cmp [si], al
  je found
  add si, 3
  jmp find
found:
  jmp [si + 1]
unknown:
  mov ax, 4C02h
  int 21h

graphics:
  mov ax, 0013h
  int 10h
  jmp answered
ems:
  mov ah, 40h
  int 67h
  jmp answered
xms:
  mov ax, 4310h
  int 2Fh
  jmp answered
disk_bios:
  mov ax, 0201h
  mov cx, 1
  xor dx, dx
  int 13h
  jmp answered
read_sectors:
  mov al, 2
  mov cx, 1
  xor dx, dx
  int 25h
  jmp answered
write_sectors:
  mov al, 2
  mov cx, 1
  xor dx, dx
  int 26h
  jmp answered
undefined:
  db 0Fh, 0Bh         ; UD2
  jmp answered
service:
  mov ah, 32h
  mov dl, 0
  int 21h
  jmp answered
resident:
  mov ax, 3100h
  mov dx, 10h
  int 21h
answered:
  mov ah, 9
  mov dx, still_here
  int 21h
  mov ax, 4C01h
  int 21h

cases:
  db 'G'
  dw graphics
  db 'E'
  dw ems
  db 'X'
  dw xms
  db 'K'
  dw disk_bios
  db 'R'
  dw read_sectors
  db 'W'
  dw write_sectors
  db 'U'
  dw undefined
  db 'S'
  dw service
  db 'T'
  dw resident
  db 0
asking db "asking", 13, 10, "$"
still_here db "answered", 13, 10, "$"
