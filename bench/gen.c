/* Test data for bench/run.sh: the same pseudo-random bytes as binary or as
 * Quorvel source text, so every file of one seed and length spells the same
 * bits.  Usage: gen MODE SEED NBYTES > FILE
 *   bin    raw bytes
 *   src8   8 digits + LF per byte (the layout -r writes)
 *   src64  64 digits per line, "- block N" comment line every 16 lines
 *   src64d 64 digits, a blank and "- line N of the source" on every line
 *   src64h the same with "#line N of the source#" */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint64_t state;

static uint64_t next64(void) /* splitmix64: fast and fixed across platforms */
{
	uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
	z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
	z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
	return z ^ (z >> 31);
}

static char buf[1 << 20];
static size_t used;

static void flush(void)
{
	if (fwrite(buf, 1, used, stdout) != used || fflush(stdout)) {
		perror("gen: write");
		exit(1);
	}
	used = 0;
}

static void put(const char *s, size_t n)
{
	if (used + n > sizeof buf)
		flush();
	memcpy(buf + used, s, n);
	used += n;
}

int main(int argc, char **argv)
{
	if (argc != 4) {
		fprintf(stderr, "usage: gen bin|src8|src64|src64d|src64h SEED NBYTES\n");
		return 2;
	}
	const char *mode = argv[1];
	state = strtoull(argv[2], NULL, 0);
	unsigned long long n = strtoull(argv[3], NULL, 0);
	int kind = !strcmp(mode, "bin")      ? 0
	           : !strcmp(mode, "src8")   ? 1
	           : !strcmp(mode, "src64")  ? 2
	           : !strcmp(mode, "src64d") ? 3
	           : !strcmp(mode, "src64h") ? 4
	                                     : -1;
	if (kind < 0) {
		fprintf(stderr, "gen: unknown mode %s\n", mode);
		return 2;
	}

	static char digits[256][9];
	for (int b = 0; b < 256; b++) {
		for (int i = 0; i < 8; i++)
			digits[b][i] = (b >> (7 - i)) & 1 ? '1' : '0';
		digits[b][8] = '\n';
	}

	unsigned long long line = 0, block = 0;
	uint64_t r = 0;
	for (unsigned long long i = 0; i < n; i++) {
		if (i % 8 == 0)
			r = next64();
		unsigned char b = (unsigned char)(r >> (8 * (i % 8)));
		if (kind == 0) {
			put((char *)&b, 1);
		} else if (kind == 1) {
			put(digits[b], 9);
		} else if (kind == 2) {
			if (i % 8 == 0 && line % 16 == 0) {
				char c[32];
				int len = snprintf(c, sizeof c, "- block %llu\n", block++);
				put(c, (size_t)len);
			}
			put(digits[b], 8);
			if (i % 8 == 7 || i + 1 == n) {
				put("\n", 1);
				line++;
			}
		} else {
			put(digits[b], 8);
			if (i % 8 == 7 || i + 1 == n) {
				char c[48];
				int len = snprintf(c, sizeof c, kind == 3 ? " - line %llu of the source\n"
				                                          : " #line %llu of the source#\n",
				                   ++line);
				put(c, (size_t)len);
			}
		}
	}
	flush();
	return 0;
}
