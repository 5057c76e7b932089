; EXEC takes the child's memory from what the parent left free: a .COM is given all
; the memory there is, so until it gives some back EXEC fails with error 8; then the
; child runs; an .EXE whose header asks for more than is free fails with error 8 too.
%include "report.inc"

main:   mov     ax, cs
        mov     [params + 4], ax
        mov     [params + 8], ax
        mov     [params + 12], ax
        mov     dx, child
        call    run
        status  "exec keeping all memory"
        check   c, "exec with no memory free fails"
        cmp     ax, 8
        check   e, "with error 8"
        pop     ax              ; the return address, onto the program's own stack
        mov     sp, stack_top
        push    ax
        mov     bx, (end_of_program - $$ + 100h + 15) / 16
        dos     4Ah
        status  "shrink for exec"
        mov     dx, child
        call    run
        status  "exec after giving memory back"
        check   nc, "exec with memory free runs the child"
        dos     4Dh
        value   "exit code word", ax
        mov     dx, big
        call    run
        status  "exec of a program that needs more than there is"
        check   c, "a program too big for memory is not run"
        cmp     ax, 8
        check   e, "with error 8"
        ret

; run: EXEC of the program named at DX with a short tail; registers as DOS leaves them
; but AX and the flags, which it gives back.
run:    mov     bx, params
        mov     [saved_sp], sp
        mov     ax, 4B00h
        int     21h
        mov     bx, cs          ; DOS 2 kept no register but CS:IP
        mov     ds, bx
        mov     ss, bx
        mov     sp, [saved_sp]
        ret

child   db      'CHILD.COM', 0
big     db      'BIGMIN.EXE', 0
tail    db      4, ' ret', 13
saved_sp dw     0
params  dw      0               ; environment: the parent's
        dw      tail, 0         ; command tail
        dw      fcb, 0
        dw      fcb, 0
fcb     db      0, 'RET        '
        times 25 db 0
        times 256 db 0
stack_top:
end_of_program:
