/* A C program on the DOS C library of bcc: its arguments, stdio on files (write,
 * read lines back, binary blocks, seek and tell), unlink, and the exit code
 * that its first argument asks for. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

static void check(ok, what) int ok; char *what; {
  if (!ok) {
    printf("FAIL %s\n", what);
    ++failures;
  }
}

int main(argc, argv) int argc; char **argv; {
  FILE *f;
  char line[80];
  int i, n;
  long size;
  unsigned char block[256];

  printf("argc %d\n", argc);
  for (i = 1; i < argc; i++) printf("argv[%d] [%s]\n", i, argv[i]);

  f = fopen("LINES.TXT", "w");
  check(f != 0, "fopen w");
  if (!f) return 100;
  for (i = 1; i <= 5; i++) fprintf(f, "line %d of %d\n", i, 5);
  fclose(f);

  f = fopen("LINES.TXT", "r");
  check(f != 0, "fopen r");
  n = 0;
  while (fgets(line, sizeof line, f)) {
    printf("read: %s", line);
    ++n;
  }
  check(n == 5, "five lines");
  fclose(f);

  f = fopen("BLOCK.BIN", "wb");
  for (i = 0; i < 256; i++) block[i] = (unsigned char)(255 - i);
  for (i = 0; i < 40; i++) fwrite(block, 1, sizeof block, f);
  fclose(f);
  f = fopen("BLOCK.BIN", "rb");
  fseek(f, 0L, 2);
  size = ftell(f);
  printf("BLOCK.BIN size %ld\n", size);
  check(size == 10240L, "block size");
  fseek(f, 0L, 0);
  n = fread(block, 1, 100, f);
  printf("read %d bytes from the start: %d %d\n", n, block[0], block[99]);
  fclose(f);

  f = fopen("MISSING.TXT", "r");
  printf("fopen of a missing file %s\n", f ? "opened" : "failed");
  if (f) fclose(f);

  f = fopen("TEMP.TXT", "w");
  fputs("temporary\n", f);
  fclose(f);
  printf("unlink TEMP.TXT %d\n", unlink("TEMP.TXT"));
  f = fopen("TEMP.TXT", "r");
  printf("TEMP.TXT after unlink %s\n", f ? "exists" : "gone");
  if (f) fclose(f);

  if (failures) return failures;
  return argc > 1 ? atoi(argv[1]) : 0;
}
