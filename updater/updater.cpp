// Entry point of the firmware updater (the run sequence lands here).
int main() { return 0; }
