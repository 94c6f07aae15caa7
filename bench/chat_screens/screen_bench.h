#pragma once

// The open conversation with its header and message actions over the real chat engine; prints its figures.
void benchConversationScreen();
