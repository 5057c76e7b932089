; An MZ .EXE whose header asks for 960 KB beyond its image: more than conventional
; memory holds, so DOS's EXEC refuses to load it (error 8). Should it run, it ends 0.
        cpu     8086
        org     0
        db      'MZ'
        dw      file_size % 512
        dw      (file_size + 511) / 512
        dw      0               ; no relocations
        dw      2               ; a header of 32 bytes
        dw      0F000h          ; paragraphs needed beyond the image
        dw      0FFFFh
        dw      0, 100h         ; SS:SP
        dw      0
        dw      0, 0            ; CS:IP
        dw      1Ch
        dw      0
        times   32 - ($ - $$) db 0
        mov     ax, 4C00h
        int     21h
file_size equ $ - $$
