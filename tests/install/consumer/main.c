#include <rawdev/rawdev.h>

int main(void) {
  /* An unknown sensor type is refused. */
  return sig_proc_ex(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) == 0 ? 0 : 1;
}
