; An overlay: far-callable code that answers 5678h.
  mov ax, 5678h
  retf
