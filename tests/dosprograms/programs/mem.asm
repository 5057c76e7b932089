; The memory arena (48h, 49h, 4Ah): a program shrinks its block, allocates, writes
; and reads a block, grows and shrinks it, frees it, and gets the errors DOS gives
; for too large a request and for a block that is no block.
%include "report.inc"

main:   ; The stack moves into the 4 KB of the program's own block that it keeps
        ; (ES = PSP at the start).
        pop     ax
        mov     sp, stack_top
        push    ax
        mov     bx, 100h
        dos     4Ah
        status  "shrink own block"
        ; The largest free block: error 8 and its size in BX.
        mov     bx, 0FFFFh
        dos     48h
        status  "allocate FFFF"
        cmp     bx, 4000h       ; more than 256 KB is free
        check   a, "the largest block holds 256 KB"
        mov     [largest], bx
        ; Allocate 1000h paragraphs and fill them.
        mov     bx, 1000h
        dos     48h
        status  "allocate 1000"
        mov     [block], ax
        mov     es, ax
        xor     di, di
        mov     cx, 8000h
        mov     ax, 0A55Ah
        rep     stosw
        mov     es, [block]
        mov     ax, [es:0FFFEh]
        value   "last word", ax
        ; The next largest is smaller by the block and its arena header.
        mov     bx, 0FFFFh
        dos     48h
        mov     ax, [largest]
        sub     ax, bx
        value   "largest shrank by", ax
        ; Grow within what is free, then ask for more than there is.
        mov     es, [block]
        mov     bx, 2000h
        dos     4Ah
        status  "grow to 2000"
        mov     es, [block]
        mov     bx, 0FFFFh
        dos     4Ah
        status  "grow to FFFF"
        mov     ax, [largest]
        sub     ax, bx
        value   "largest less the block's most", ax
        mov     es, [block]
        mov     bx, 10h
        dos     4Ah
        status  "shrink to 10"
        mov     es, [block]
        mov     ax, [es:0]
        value   "kept word", ax
        mov     es, [block]
        dos     49h
        status  "free"
        mov     bx, 0FFFFh
        dos     48h
        mov     ax, [largest]
        sub     ax, bx
        value   "largest after free less before", ax
        ; Two blocks, the first freed: the second stays where it is.
        mov     bx, 100h
        dos     48h
        mov     [block], ax
        mov     bx, 100h
        dos     48h
        mov     [block2], ax
        sub     ax, [block]
        value   "second block after the first", ax
        mov     es, [block]
        dos     49h
        status  "free first"
        mov     es, [block2]
        dos     49h
        status  "free second"
        ; A segment that is no block.
        mov     ax, cs
        add     ax, 10h
        mov     es, ax
        dos     49h
        status  "free a segment that is no block"
        ret

largest dw      0
block   dw      0
block2  dw      0
        times 256 db 0
stack_top:
