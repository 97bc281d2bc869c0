#include <cstdio>

int main() {
  std::puts("corvanto");
  return 0;
}
