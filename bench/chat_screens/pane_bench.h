#pragma once

// The chats pane with 1,000 conversations of the real chat engine; prints its figures.
void benchChatsPane();
