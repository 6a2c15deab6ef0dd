#include "include/hostadd/IMContact.h"

IMContact::IMContact() = default;
