import { createElement } from 'react';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useLang } from '../core/i18n';
import './group';

const sent: string[] = [];
let answer: () => void = () => {};

vi.mock('./phoneCode', () => ({
  checkNewNumber: async () => 'new',
  sendPhoneCode: (phone: string) => {
    sent.push(phone);
    return new Promise((resolve) => {
      answer = () => resolve({ verificationId: 'v1', confirm: async () => ({ uid: 'u', email: null, phoneNumber: phone }) });
    });
  },
}));

const { SignupScreen } = await import('./SignupScreen');

beforeEach(() => {
  sent.length = 0;
  useLang.setState({ lang: 'en', langChosen: true });
});
afterEach(cleanup);

describe('the sign-up number step', () => {
  it('sends one code request however often Enter is pressed while it runs', async () => {
    render(createElement(SignupScreen, { onLogin: () => {} }));
    const field = document.querySelector<HTMLInputElement>('input[name=phone]')!;
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: '98765 43210' } });
    await act(async () => {
      fireEvent.keyDown(field, { key: 'Enter' });
      fireEvent.keyDown(field, { key: 'Enter' });
    });
    fireEvent.click(screen.getByRole('button', { name: 'Sending…' }));
    expect(sent).toEqual(['+919876543210']);
    await act(async () => answer());
    expect(screen.getByRole('heading', { name: 'Enter the code we sent' })).toBeTruthy();
  });
});
