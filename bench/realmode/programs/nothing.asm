; Starts and ends: the cost of starting a program, taken off the others' times.
org 100h
  mov ax, 4C00h
  int 21h
