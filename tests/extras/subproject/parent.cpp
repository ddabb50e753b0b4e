// The parent project's own program: it must be compiled with none of qvrlt's options.
int main() { return 0; }
