#pragma once
// Counts the refusals of one request in a row, so that a request the drive refuses is given up.
// A drive that refuses a request answers every try, so nothing else would ever end the
// resending: the pending commands, the direct links' write timers and the download's rows
// count their request's refusals here and give it up at the same limit.

class RefusalCount
{
public:
    static constexpr int kLimit = 3;

    // One more refusal of request `key`; a refusal of another request counts from one
    // again. True at the limit: the count starts over and the caller gives the request up.
    bool refused(int key)
    {
        m_count = key == m_key ? m_count + 1 : 1;
        m_key = key;
        if (m_count < kLimit)
            return false;
        clear();
        return true;
    }

    // The request was confirmed or left otherwise.
    void clear()
    {
        m_key = 0;
        m_count = 0;
    }

    int count() const { return m_count; }

private:
    int m_key = 0;
    int m_count = 0;
};
