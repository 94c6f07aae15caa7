/*
 * Holds the single explicit instantiation of the AuthState wire model that the header declares
 * extern.
 */
#include "accounts/auth_state.h"

#include "core/models/model_codec.h"

template struct tandrell::core::models::WireModel<tandrell::accounts::AuthState>;
