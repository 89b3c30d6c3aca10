#include "vorel-frontend/app/startup.h"

int main(int argc, char** argv) {
    return vorel::frontend::main(argc, argv);
}
