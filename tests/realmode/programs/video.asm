; INT 10h's text services and direct writes to B800:0000, checked against each other.
; Leaves "QZZ" at row 5, column 10 and a red "A" at row 10, column 0.
%include "check.inc"
org 100h
  mov ah, 0Fh
  int 10h
  check al, 3, 1
  check ah, 80, 1
  mov ah, 02h            ; cursor to row 5, column 10
  xor bh, bh
  mov dx, 050Ah
  int 10h
  mov ah, 03h
  int 10h
  check dx, 050Ah, 2
  push es
  mov ax, 40h
  mov es, ax
  check word [es:50h], 050Ah, 3
  pop es
  mov ax, 095Ah          ; three yellow-on-blue Z's, the cursor stays
  mov bx, 001Eh
  mov cx, 3
  int 10h
  mov ah, 08h
  int 10h
  check ax, 1E5Ah, 4
  ; What the program writes into video memory, INT 10h reads back.
  mov ax, 0B800h
  mov es, ax
  mov word [es:(10 * 80) * 2], 4F41h
  mov ah, 02h
  mov dx, 0A00h
  int 10h
  mov ah, 08h
  int 10h
  check ax, 4F41h, 5
  ; What INT 10h writes, video memory shows.
  mov ah, 02h
  mov dx, 050Ah
  int 10h
  mov ax, 0E51h          ; teletype "Q"
  int 10h
  check byte [es:(5 * 80 + 10) * 2], 'Q', 6
  check word [es:(5 * 80 + 11) * 2], 1E5Ah, 6
  mov ah, 03h
  int 10h
  check dx, 050Bh, 7
  ; The adapter answers as a VGA.
  mov ax, 1A00h
  int 10h
  check al, 1Ah, 8
  check bl, 08h, 8
  ; Park the cursor below the picture.
  mov ah, 02h
  mov dx, 1400h
  int 10h
  pass
check_routines
