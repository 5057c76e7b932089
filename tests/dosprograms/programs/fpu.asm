; The coprocessor as a program that computes with it finds it: the probe a C library
; makes (FNINIT, then the status and control words), then square roots, pi, a sum in
; double precision, a power of two, a remainder and a compare, each printed as packed
; BCD (FBSTP) scaled to 12 decimals, and the integer stores with their rounding.
; (DOSBox, the reference, does not round in FBSTP itself, nor raise the zero divide
; flag: the rest of the 387's answers are held by the core's own tests.)
%include "report.inc"
        cpu     386

main:   fninit
        fnstsw  [word16]
        value   "status word after FNINIT", [word16]
        cmp     word [word16], 0
        check   e, "a coprocessor's status word"
        fnstcw  [word16]
        value   "control word after FNINIT", [word16]
        cmp     word [word16], 037Fh
        check   e, "a coprocessor's control word"
        mov     ax, 5A5Ah
        fnstsw  ax
        value   "FNSTSW AX", ax

        fld     qword [two]             ; the square root of 2
        fsqrt
        call    decimal
        say     "sqrt(2) x 10^12: "
        call    putbcd

        fldpi
        call    decimal
        say     "pi x 10^12: "
        call    putbcd

        ; The harmonic sum 1 + 1/2 + ... + 1/1000, kept in a double in memory.
        fldz
        fstp    qword [sum]
        mov     word [k], 1
.next:  fild    word [k]
        fld1
        fdivrp  st1, st0
        fadd    qword [sum]
        fstp    qword [sum]
        inc     word [k]
        cmp     word [k], 1000
        jbe     .next
        fld     qword [sum]
        call    decimal
        say     "H(1000) x 10^12: "
        call    putbcd

        ; e^(1/2) = 2^(log2(e) / 2), through F2XM1.
        fldl2e
        fmul    qword [half]
        f2xm1
        fld1
        faddp   st1, st0
        call    decimal
        say     "e^0.5 x 10^12: "
        call    putbcd

        ; 1000 mod 7 by FPREM, then compared with 6.
        fild    word [seven]
        fild    word [thousand]
        fprem
        fstp    st1
        fild    word [six]
        fcompp
        fnstsw  ax
        and     ax, 4500h               ; C3, C2, C0: 4000h for equal
        value   "1000 mod 7 against 6 (C3 C2 C0)", ax

        ; 2.5 and -2.5 stored as integers: to nearest even, then chopped.
        fld     qword [twohalf]
        fistp   word [word16]
        value   "2.5 rounded", [word16]
        fld     qword [twohalf]
        fchs
        fistp   word [word16]
        value   "-2.5 rounded", [word16]
        fstcw   [word16]
        or      word [word16], 0C00h
        fldcw   [word16]
        fld     qword [twohalf]
        fchs
        fistp   word [word16]
        value   "-2.5 chopped", [word16]
        fninit

        line    "went on after the computing"
        ret

; decimal: ST(0) times 10^12 rounded to an integer and stored as packed BCD in bcd
; (popped).
decimal: fmul   qword [tera]
        frndint
        fbstp   [bcd]
        fwait
        ret

; putbcd: the 18 digits at bcd, sign first, and a line end.
putbcd: push    si
        push    ax
        test    byte [bcd + 9], 80h
        jz      .plus
        say     "-"
.plus:  mov     si, 8
.digit: mov     al, [bcd + si]
        call    puthexb
        dec     si
        jns     .digit
        call    crlf
        pop     ax
        pop     si
        ret

two     dq      2.0
half    dq      0.5
twohalf dq      2.5
tera    dq      1.0e12
seven   dw      7
six     dw      6
thousand dw     1000
k       dw      0
word16  dw      0
sum     dq      0.0
bcd     times 10 db 0
