// Entry point of qoca: runs the module start-up steps, reads the mode switch, and shuts down.
int main() { return 0; }
