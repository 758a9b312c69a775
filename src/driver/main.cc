// Placeholder until the terminal wiring lands.
int main() { return 0; }
