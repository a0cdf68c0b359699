/* Compiles the public header as C and calls the library through it. */
#include <rawdev/rawdev.h>
#include <stdio.h>

static int count_calls(int done_rows, int total_rows, void* context) {
  (void)done_rows;
  (void)total_rows;
  ++*(int*)context;
  return 1;
}

int main(void) {
  int16_t raw[8 * 20] = {0};
  unsigned char params[RAWDEV_TYPE2_PARAMS_SIZE] = {0};
  int16_t out[5 * 4 * 3];
  int calls = 0;
  /* An unknown sensor type is refused without calling back. */
  if (sig_proc_ex(raw, 8, 20, 128, 128, 0, 0, 256, 256, params, count_calls,
                  &calls, out, 7) != 0 ||
      calls != 0) {
    fputs("unknown sensor type was not refused\n", stderr);
    return 1;
  }
  /* Too few columns is refused the same way. */
  if (sig_proc_ex(raw, 8, 16, 128, 128, 0, 0, 256, 256, params, count_calls,
                  &calls, out, RAWDEV_SENSOR_TYPE1) != 0 ||
      calls != 0) {
    fputs("16 columns were not refused\n", stderr);
    return 1;
  }
  return 0;
}
