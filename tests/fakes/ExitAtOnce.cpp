// A program that ends the moment it starts: statically linked and without sanitizers, so it often ends
// before the process that started it has taken its next step.
int main() {
    return 0;
}
