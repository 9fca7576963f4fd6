#include "main/engine.h"

int main() {
    engineInit(engine);
    commandLoop(engine);
}
