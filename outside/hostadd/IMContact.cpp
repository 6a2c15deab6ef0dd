/*
 * Creates, copies and destroys contacts purely member by member, through defaulted functions.
 */
#include "include/hostadd/IMContact.h"

IMContact::IMContact() = default;
IMContact::IMContact(const IMContact& other) = default;
IMContact& IMContact::operator=(const IMContact& other) = default;
IMContact::~IMContact() = default;
