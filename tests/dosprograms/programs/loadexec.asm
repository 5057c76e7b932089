; Load without running (INT 21h/4Bh 01h), as a debugger loads the program it runs:
; CHILD.COM is loaded twice (its tail asking for an end by 4Ch, then by INT 20h), each
; time started by a jump to the CS:IP and SS:SP the call gave, with the child's PSP
; current; its end comes back to the address in its PSP, and 4Dh gives its exit code.
%include "report.inc"

main:   mov     [saved_sp], sp
        ; Only the memory this program needs: the child is loaded above it.
        mov     sp, stack_top
        mov     bx, (program_end - $$ + 256 + 15) / 16
        push    cs
        pop     es
        dos     4Ah
        status  "shrink"
        mov     ah, 62h
        int     21h
        mov     [own_psp], bx
        mov     word [tail_ptr], tail_code
        call    run_child
        mov     word [tail_ptr], tail_int20
        call    run_child
        mov     sp, [saved_sp]
        ret

; run_child: loads CHILD.COM with the tail at [tail_ptr], runs it, shows how it ended.
run_child:
        mov     [parent_sp], sp
        mov     ax, cs
        mov     [block + 4], ax         ; the tail's segment
        mov     ax, [tail_ptr]
        mov     [block + 2], ax
        mov     ax, cs
        mov     [block + 8], ax
        mov     [block + 12], ax
        mov     bx, block
        mov     dx, child_name
        mov     ax, 4B01h
        int     21h
        status  "load without running"
        jc      run_done
        mov     ah, 62h
        int     21h
        cmp     bx, [own_psp]
        check   ne, "the child's PSP is current after the load"
        mov     es, bx
        ; Its end comes back here.
        mov     word [es:0Ah], back
        mov     [es:0Ch], cs
        cmp     word [block + 18], 100h
        check   e, "the child starts at PSP:0100"
        mov     ax, [block + 20]
        cmp     ax, bx
        check   e, "the child's CS is its PSP"
        cli
        mov     ss, [block + 16]
        mov     sp, [block + 14]
        sti
        pop     ax                      ; AX as DOS leaves it for the program
        push    word [cs:block + 20]
        push    word [cs:block + 18]
        mov     ds, bx
        mov     es, bx
        retf
back:   cli
        mov     ax, cs
        mov     ss, ax
        mov     ds, ax
        mov     es, ax
        mov     sp, [parent_sp]
        sti
        mov     ah, 4Dh
        int     21h
        value   "the child's exit code word", ax
        mov     ah, 62h
        int     21h
        cmp     bx, [own_psp]
        check   e, "the parent's PSP is current again"
run_done: ret

child_name db   'CHILD.COM', 0
tail_code db    5, ' code', 13
tail_int20 db   6, ' int20', 13
block   dw      0                       ; the parent's environment
        dw      0, 0                    ; the tail
        dw      fcb_one, 0              ; FCB 1: copied into the child's PSP
        dw      fcb_two, 0              ; FCB 2
        dw      0, 0                    ; SS:SP given back: SP, SS
        dw      0, 0                    ; CS:IP given back: IP, CS
; Empty FCBs: DOS copies them into the child's PSP, DOSBox 0.74 leaves the child's
; own (zeros there too), so the child shows the same either way.
fcb_one times   16 db 0
fcb_two times   20 db 0
tail_ptr dw     0
own_psp dw      0
saved_sp dw     0
parent_sp dw    0
        times   512 db 0
stack_top:
program_end:
