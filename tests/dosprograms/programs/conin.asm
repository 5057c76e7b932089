; Standard input redirected from a file (CONIN < INPUT.TXT): IOCTL says a file, the
; console functions read it (07h and 08h a character, 0Ah a line, echoed), function
; 3Fh on handle 0 reads on from there, and at the end of the file 3Fh answers 0.
%include "report.inc"

main:   xor     bx, bx
        mov     ax, 4400h
        int     21h
        mov     ax, dx
        and     ax, 0080h
        value   "stdin is a device", ax
        dos     07h
        xor     ah, ah
        value   "07h read", ax
        dos     08h
        xor     ah, ah
        value   "08h read", ax
        mov     byte [inbuf], 20
        mov     dx, inbuf
        dos     0Ah
        call    crlf
        mov     al, [inbuf + 1]
        xor     ah, ah
        value   "0Ah length", ax
        mov     bl, [inbuf + 1]
        xor     bh, bh
        mov     byte [inbuf + 2 + bx], 0
        say     "0Ah line: ["
        mov     si, inbuf + 2
        call    puts
        line    "]"
        xor     bx, bx
        mov     dx, restbuf
        mov     cx, 100
        dos     3Fh
        status  "3Fh"
        value   "3Fh count", ax
        mov     bx, ax
        mov     byte [restbuf + bx], 0
        say     "3Fh text: ["
        mov     si, restbuf
        call    puts
        line    "]"
        xor     bx, bx
        mov     dx, restbuf
        mov     cx, 100
        dos     3Fh
        status  "3Fh at the end"
        value   "3Fh count", ax
        ret

gotchar     db      0
inbuf times 24 db 0
restbuf    times 104 db 0
