; An overlay: far-callable code that answers 1234h.
  mov ax, 1234h
  retf
