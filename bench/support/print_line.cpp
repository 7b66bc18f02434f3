// A plain C++ program that prints one line with the standard library: the anchor for how
// fast the command line of the executable starts.
#include <iostream>

int main() {
    std::cout << "Ploverkit 1.0.0\n";
    return 0;
}
