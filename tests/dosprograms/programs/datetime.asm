; Date and time: 2Ah and 2Ch answer a valid date and time (the weekday matching the
; date), 2Bh and 2Dh refuse impossible values with AL = FFh, and the BIOS tick count
; (INT 1Ah) stands within a day and does not run backwards.
%include "report.inc"

main:   dos     2Ah
        mov     [year], cx
        mov     [monthday], dx
        mov     [weekday], al
        cmp     cx, 2000
        check   ae, "year from 2000"
        cmp     cx, 2099
        check   be, "year to 2099"
        cmp     dh, 1
        check   ae, "month from 1"
        cmp     dh, 12
        check   be, "month to 12"
        cmp     dl, 1
        check   ae, "day from 1"
        cmp     dl, 31
        check   be, "day to 31"
        ; The weekday of the date: days since 2000-01-01 (a Saturday), mod 7.
        call    days_since_2000
        add     ax, 6
        xor     dx, dx
        mov     bx, 7
        div     bx
        cmp     dl, [weekday]
        check   e, "the weekday matches the date"
        dos     2Ch
        cmp     ch, 23
        check   be, "hour to 23"
        cmp     cl, 59
        check   be, "minute to 59"
        cmp     dh, 59
        check   be, "second to 59"
        cmp     dl, 99
        check   be, "hundredths to 99"
        ; Impossible dates and times are refused.
        mov     cx, 2001
        mov     dx, 0229h       ; 29 February 2001
        dos     2Bh
        xor     ah, ah
        value   "set 2001-02-29", ax
        mov     cx, 1979
        mov     dx, 0101h
        dos     2Bh
        xor     ah, ah
        value   "set 1979-01-01", ax
        mov     cx, 2000
        mov     dx, 0D01h
        dos     2Bh
        xor     ah, ah
        value   "set month 13", ax
        mov     cx, 1800h       ; 24:00
        xor     dx, dx
        dos     2Dh
        xor     ah, ah
        value   "set 24:00", ax
        mov     cx, 0C3Ch       ; 12:60
        xor     dx, dx
        dos     2Dh
        xor     ah, ah
        value   "set 12:60", ax
        ; The tick count: within a day (1800B0h ticks) and not falling.
        xor     ah, ah
        int     1Ah
        cmp     cx, 18h
        check   be, "ticks within a day"
        mov     [ticks], dx
        mov     [ticks + 2], cx
        xor     ah, ah
        int     1Ah
        sub     dx, [ticks]
        sbb     cx, [ticks + 2]
        check   ns, "ticks do not fall"
        ret

; days_since_2000: AX = days from 2000-01-01 to the date in [year], [monthday].
days_since_2000:
        xor     ax, ax
        mov     cx, 2000
.years: cmp     cx, [year]
        jae     .months
        add     ax, 365
        test    cx, 3
        jnz     .next
        inc     ax
.next:  inc     cx
        jmp     .years
.months:
        mov     bl, [monthday + 1]
        xor     bh, bh
        dec     bx
        mov     si, month_days
.m:     or      bx, bx
        jz      .day
        add     al, [si]
        adc     ah, 0
        cmp     si, month_days + 1
        jne     .m2
        test    word [year], 3
        jnz     .m2
        inc     ax
.m2:    inc     si
        dec     bx
        jmp     .m
.day:   mov     bl, [monthday]
        xor     bh, bh
        dec     bx
        add     ax, bx
        ret

year    dw      0
monthday dw     0
weekday db      0
ticks   dw      0, 0
month_days db   31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31
