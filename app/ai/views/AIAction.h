#pragma once

#include "FeatureAction.h"

#include <QString>

// What a control of the AI hub does, as a value; the hub's dispatcher performs it.
enum class AICall {
    Shell,
    ChooseSection, // `text`: the section's key, which also becomes the extras store's for its two sections
    Refresh,       // the chat list and the requests left of the chosen model
    ChooseModel,   // `text`: the model's key becomes the chat's model
    ChangeModel,   // the chat's model changed: close the open chat, then load the model's list
    NewChat,
    OpenChat,      // `number`: the chat's id
    AskDeleteChat, // `number`: the id of the chat that waits for the user's confirmation
    DeleteChat,    // deletes the chat that waits; it stops waiting at once
    CancelDelete,
    ReloadHistory, // the open chat's messages again, then the chat list
    Send,
    // Memories and purchases: performed by AIExtrasCalls on the extras store.
    LoadExtras,         // reloads what the extras store's section shows
    ChooseExtrasModel,  // `text`: the model's key becomes the extras store's
    AddMemory,          // the draft becomes a memory
    ToggleMemory,       // `number`: the memory's id
    EditMemory,         // `number`: the memory's id; the store asks for the new content
    AskDeleteMemory,    // `number`: the id of the memory that waits for the user's confirmation
    DeleteMemory,       // deletes the memory that waits; it stops waiting at once
    CancelDeleteMemory, // the memory stops waiting
    PrepareOffer,       // `text`: the offer's kind, "subscription" or "topup"
    PayOffer,           // `text`: the quote's id; paid only while the store still holds that quote
    CancelPayment,      // the quote waiting goes
    CheckPayment,
    // Image and video generation: performed by AIMediaCalls on the section's media store.
    LoadMedia,
    ChooseFormat,  // `text`: the image format's value
    ChooseSeconds, // `number`: the video's length
    ChoosePhoto,
    RemovePhoto,
    Generate,
    AskBuyPack, // `number` images or seconds for `text` roubles: the pack waits for the user's confirmation
    BuyPack,    // `number` images or seconds for `text` roubles: the pack the confirmation showed
    CancelPack, // the pack stops waiting
    Thumbnail,  // `number`: the result's id
    OpenResult, // `number`: the result's id
    SaveResult, // `number`: the result's id
};

struct AIAction : FeatureAction<AICall> {
    QString text;    // the argument, as the kind says
    qint64 number{}; // the argument, as the kind says

    static AIAction of(AICall kind, QString text = {}) {
        AIAction action;
        action.kind = kind;
        action.text = std::move(text);
        return action;
    }
    static AIAction of(AICall kind, qint64 number) {
        AIAction action;
        action.kind = kind;
        action.number = number;
        return action;
    }

    friend bool operator==(const AIAction&, const AIAction&) = default;
};
