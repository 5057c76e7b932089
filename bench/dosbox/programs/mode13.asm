; Sets video mode 13h, then the text mode again, and ends with 3: the least a program
; that our PC hands to DOSBox does.
org 100h
  mov ax, 0013h
  int 10h
  mov ax, 0003h
  int 10h
  mov ax, 4C03h
  int 21h
