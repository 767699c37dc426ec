#include "calls/MemoFrm.h"

std::string CallsFileName;
int32_t MemoFormLeft = 0;
int32_t MemoFormTop = 0;
int32_t MemoFormWidth = 0;
int32_t MemoFormHeight = 0;
TFont* MemoFont = nullptr;
