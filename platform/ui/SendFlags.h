// A SendMessageTimeout flag of our own, beside SMTO_NORMAL and the others of
// WinConst.h: the time-out only withdraws a message whose handler has not
// started; a handler that started is waited for (windows of this process),
// so whatever the message points at stays valid while it reads.
#pragma once

#define SMTO_WAITIFSTARTED 0x0100
