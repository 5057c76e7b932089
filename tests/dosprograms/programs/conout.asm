; Console output through DOS: functions 02h, 06h, 09h and 40h on standard output,
; which the run redirects to a file, and function 40h with a count of zero.
%include "report.inc"

main:   mov     dl, 'A'
        dos     02h
        mov     dl, 'b'
        dos     02h
        mov     dl, 13
        dos     02h
        mov     dl, 10
        dos     02h
        mov     dx, dollar_text
        dos     09h
        mov     dl, '6'
        dos     06h
        mov     dl, 9           ; a tab passes as it is
        dos     06h
        mov     dl, '!'
        dos     06h
        call    crlf
        ; Function 40h answers the count it wrote.
        mov     dx, block
        mov     cx, block_end - block
        mov     bx, 1
        dos     40h
        status  "write 40h"
        cmp     ax, block_end - block
        check   e, "40h count"
        value   "count", ax
        ; A zero count writes nothing to a device and answers zero.
        mov     cx, 0
        mov     bx, 1
        dos     40h
        status  "write 0"
        value   "count", ax
        ; Bytes above 127 and control bytes pass unchanged into the file.
        mov     dx, high_bytes
        mov     cx, high_end - high_bytes
        mov     bx, 1
        dos     40h
        ; Standard error is handle 2, the console; writing it succeeds.
        mov     dx, err_text
        mov     cx, err_end - err_text
        mov     bx, 2
        dos     40h
        status  "write stderr"
        ; An unopened handle is refused with error 6.
        mov     dx, err_text
        mov     cx, 1
        mov     bx, 19
        dos     40h
        status  "write handle 19"
        ret

dollar_text db  'Dollar-terminated text', 13, 10, '$'
block   db      'Block written by function 40h', 13, 10
block_end:
high_bytes db   0C9h, 0CDh, 0BBh, 7, 8, 1Bh, '[', 13, 10
high_end:
err_text db     'on standard error', 13, 10
err_end:
